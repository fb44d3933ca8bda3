# The files of the real PC that make no system call: the decisions its rooms take on bytes and
# numbers alone (decoding keys, choosing what a terminal shows, shaping the square wave, reading
# a printer's or a CUPS queue's status, lpoptions and job names). They are named here without
# their .h or .cpp, relative to src/: src/pc/linux builds them into zok_linux_pure, which the
# fuzzers and unit tests link alone, and cmake/include_rules.cmake holds them to it (they may
# include the headers of pc and of each other, and no system header).
set(zok_pure_files
  pc/linux/terminal/key_decoder
  pc/linux/terminal/screen_view
  pc/linux/terminal/terminal_title
  pc/linux/terminal/word_wrap
  pc/linux/terminal/shown_setting
  pc/linux/sound/square_wave
  pc/linux/printers/printer_status
  pc/linux/printers/cups_status
  pc/linux/printers/lpoptions
  pc/linux/printers/job_name)
