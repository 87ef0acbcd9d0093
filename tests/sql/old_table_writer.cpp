// The engine tests' writer of tables in the older formats, for upgrades through the component.
#include "tests/engine/maint/old_format_writer.cpp"
