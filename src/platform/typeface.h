// Font files by family name through the system's font catalogue (fontconfig on POSIX systems, the
// Fonts key of the registry on Windows), for the backend code that draws with a TrueType library
// (the overlay texts, the dialog font) and its tests. Any thread.
#pragma once

// Finds the file of an installed font: `pattern` is a fontconfig pattern ("DejaVu Sans",
// "DejaVu Sans Condensed", "DejaVu Sans:style=Bold"); the catalogue's best match is taken when one
// of its family names is the pattern's family (a pattern that names only generic families, such as
// "sans-serif", takes whatever the catalogue picks). A catalogue's fallback to another family is no
// match: then false, with a line for the person in `error` naming the pattern and what the catalogue
// offered instead. Styles, weights and widths are preferences, never refusals.
bool TYPEFACE_FindFile(const char *pattern, char *path, int pathSize, char *error, int errorSize);
