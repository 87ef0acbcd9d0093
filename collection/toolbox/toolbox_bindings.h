#pragma once

namespace koralind::collection {

// Makes the toolbox of utility routines visible to scripts of every language: the record type
// `tmacrorec`, the 58 routines under their script names (text, bits, files, pictures, icons,
// processes, time) and the constants CRLF, SINGLE_QUOTE, BACKSPACE, TAB, ShellSmall and
// ShellLarge. `ExtractURLFileName` and `ResizeBlobJPEGToStream` serve the program only.
//
// The program calls RegisterCollectionToolbox once at start-up; calls are counted and only the
// first registers. UnregisterCollectionToolbox undoes one call; the last withdraws everything
// registered.
void RegisterCollectionToolbox();
void UnregisterCollectionToolbox();

}  // namespace koralind::collection
