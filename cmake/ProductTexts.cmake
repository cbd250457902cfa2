# The texts that name the program outside its window (the desktop entry, the metainfo, the manual
# page, the packages, the .exe's version strings): the window's caption and the product name. The
# caption is read from the one place that defines it, window/Form1Design.h, so that they cannot
# drift apart. A caption with escapes in it would need a C++ parser; it is refused instead.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../window/Form1Design.h" caption_line
  REGEX "Caption = \"" ENCODING UTF-8)
if(caption_line MATCHES "Caption = \"([^\"]*)\"")
  set(DRVCHECK_CAPTION "${CMAKE_MATCH_1}")
endif()
if(NOT DRVCHECK_CAPTION OR DRVCHECK_CAPTION MATCHES "[\\]")
  message(FATAL_ERROR "window/Form1Design.h: no Caption = \"...\" without escapes found")
endif()
set(DRVCHECK_PRODUCT_NAME DRVCHECK)
