# Makes the right-to-left dialog templates: the shared templates with a
# mirrored layout. Run as: cmake -DIN=<dialogs.rc> -DOUT=<file> -P mirror_dialogs.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n  EXSTYLE 0\n" "\n  EXSTYLE WS_EX_LAYOUTRTL\n" text "${text}")
file(WRITE "${OUT}.tmp" "# Made from ${IN}: the same templates, laid out right to left.\n${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
