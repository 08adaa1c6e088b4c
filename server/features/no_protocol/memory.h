#error "the features know no protocol: memory.h belongs to the border or the session"
