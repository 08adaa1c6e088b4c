#error "the features know no protocol: server.h belongs to the border or the session"
