#error "the features know no protocol: json_writer.h belongs to the border or the session"
