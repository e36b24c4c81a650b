// The skin: the skin library written out of the program's own data and attached to its windows.
#pragma once

// Writes the skin library into the run directory and attaches skin `number` (1 to 33; any other
// number attaches none). A library that cannot be loaded or lacks its function ends the
// program at once with -1.
void ApplySkin(int number);
// Writes the library image into the run directory unless a file of that name is there.
void ExtractSkinLibrary();
