#error "the features know no protocol: markup.h belongs to the border or the session"
