#error "the features know no protocol: transport.h belongs to the border or the session"
