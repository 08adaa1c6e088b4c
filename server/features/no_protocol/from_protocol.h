#error "the features know no protocol: from_protocol.h belongs to the border or the session"
