// Private: fontconfig's configuration, built in a thread of its own while the display opens, and
// made the current one before the toolkit opens its first font. It loads what fontconfig's own
// start-up loads (fonts.conf, its includes, the user's files, the fonts from the caches); it skips
// the second parse of the unused configuration snippets that fontconfig keeps only for listing.
// Where the font cache (FontCache.h) holds what the start needs, none of it runs until later.
#ifndef QUORELL_PLATFORM_FLTK_FONTSETUP_H
#define QUORELL_PLATFORM_FLTK_FONTSETUP_H

namespace platform {

// Main thread, as early as can be (again is harmless), before the display opens. Returns at once.
// With QUORELL_PLAIN_FONTCONFIG set to anything, or under a low limit on descriptors or on the
// address space, it starts nothing, and fontconfig initialises itself as it would without us (and
// no font cache is read or written). Otherwise it starts a thread that reads the font cache, or
// sets fontconfig up where the cache cannot answer, and then reads the toolkit's options; where
// the cache answers, SetUpFontsNow sets fontconfig up at the first question it cannot.
void StartFontSetup();
// Main thread, before the first font is opened: waits until the set-up started above has set the
// fonts up (at once when none was started or it has been waited for); the thread may still be
// reading the toolkit's options. On any failure fontconfig starts as it would without us, when the
// first font is opened.
void WaitForFontSetup();
// Main thread, before the toolkit's first drawing or event, each of which may read one of its
// options: waits for the thread to end. At once when it has ended or none was started.
void FinishFontSetup();
// Before fontconfig's configuration is asked anything: waits as above, or sets fontconfig up now
// where the start left it to the font cache. Called with the font cache's lock held.
void SetUpFontsNow();

}  // namespace platform

#endif
