// Private: fontconfig's answers that a start needs (each font match the toolkit asks Xft for, and
// whether the layer's family is installed), kept in the user's cache folder and used only while
// everything they were worked out from is unchanged. It sets up no fontconfig of its own: a
// question it cannot answer goes to fontconfig, set up then (see FontSetup.h).
#ifndef QUORELL_PLATFORM_FLTK_FONTCACHE_H
#define QUORELL_PLATFORM_FLTK_FONTCACHE_H

namespace platform {

// Once, in the font set-up's thread while the display opens (no font is matched before it
// returns): reads the user's cache, checks it against the files, folders, variables and versions it
// depends on, and builds its answers. True when they may be used; the screen's rendering settings
// are checked at the first font match. Unless this is called with `enabled` true, nothing is read
// or written, and fontconfig answers every question as it would without us.
bool LoadFontAnswers(bool enabled);

// In the font set-up's thread, once fontconfig's configuration has been set up there: records the
// state of what the answers will depend on, close to when fontconfig read it.
void NoteFontsSetUp();

// Whether fontconfig knows `family`, from the cache where it holds the answer, else from
// fontconfig (set up first when it is not yet), recording the answer.
bool FontFamilyKnown(const char* family);

}  // namespace platform

#endif
