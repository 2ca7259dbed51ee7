// ALSA and JACK print their diagnostics of every device probe (dozens of lines) on stderr; the
// wave-input layer reports what matters in its own words, so theirs are dropped.
#pragma once

// Before PortAudio's first initialisation, whose device probe is what prints them. Idempotent.
void QuietAudioLibraries();
