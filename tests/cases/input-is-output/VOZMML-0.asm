c;d
