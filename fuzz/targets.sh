# The converter's fuzz targets, one per property, each with the longest input that libFuzzer
# makes for it (-max_len, its run header included) and the run headers of its seeds (see each
# target's header comment). make_corpus.sh and run.sh read them from here.
converter_targets=(fuzz_convert fuzz_warnings fuzz_read_sizes fuzz_text_mode fuzz_faults fuzz_query)

# TARGET: its -max_len, or nothing for libFuzzer's own (the longest seed, at least 4096).
max_len() {
  case $1 in
    # Songs of many tracks and lines.
    fuzz_convert) echo 4097 ;;
    # Past the cap of 100 warnings of a kind, several kinds at once.
    fuzz_warnings) echo 1027 ;;
    # Enough for every command around every piece; the end of the reader's block is reached
    # behind blanks (placed_text in fuzz_run.h).
    fuzz_read_sizes | fuzz_text_mode) echo 514 ;;
    # A few tracks and some kilobytes of output to fail in.
    fuzz_faults) echo 2052 ;;
    # Hundreds of commands, some of them translated again on their own.
    fuzz_query) echo 1025 ;;
  esac
}

# TARGET: the run headers of its seeds, in printf's octal form, separated by blanks.
seed_headers() {
  case $1 in
    # plain, -s, -s -r -c, -W
    fuzz_convert) echo '\000 \001 \007 \200' ;;
    # plain, -s, -r -c; the skipped letters turned off, and the numbers above 255
    fuzz_warnings) echo '\000\000\000 \001\000\000 \006\000\000 \000\001\000 \000\000\002' ;;
    # plain, -s, -r -c
    fuzz_query) echo '\000 \001 \006' ;;
    # -s -r -c -w read byte by byte; in pieces of 2 and of 65535 bytes, ending 8 and 1 bytes
    # before the first block does
    fuzz_read_sizes) echo '\117\000 \020\210 \070\201' ;;
    # whole reads, read byte by byte, in pieces of 65535 ending 1 byte before the first block
    fuzz_text_mode) echo '\000\000 \010\000 \070\201' ;;
    # no fault; -s with the file of track 2 failing to open; a read failing at 64, read byte by
    # byte; -s with a disk of 256 bytes; -s with track 1 not put in place
    fuzz_faults) echo '\000\000\000\000 \001\001\002\000 \011\005\100\000 \001\004\000\001 \001\006\001\000' ;;
  esac
}

# TARGET: whether its second header byte says where the text stands (placed_text).
placed_text() {
  case $1 in fuzz_read_sizes | fuzz_text_mode) return 0 ;; *) return 1 ;; esac
}
