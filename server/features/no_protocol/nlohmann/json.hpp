#error "the features know no protocol: nlohmann/json.hpp belongs to the border or the session"
