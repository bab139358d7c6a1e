c;d;e
