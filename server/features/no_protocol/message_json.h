#error "the features know no protocol: message_json.h belongs to the border or the session"
