#error "the features know no protocol: to_protocol.h belongs to the border or the session"
