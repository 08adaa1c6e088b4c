#error "the features know no protocol: rpc.h belongs to the border or the session"
