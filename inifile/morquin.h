/* Morquin: integer settings from a small INI-style file.
 *
 * The file is $MORQUIN_SETTINGS when that is set, else
 * $XDG_CONFIG_HOME/Kalvenor/Morquin.ini (~/.config when XDG_CONFIG_HOME is
 * unset). Sections are written as [DLLS\Oskir], entries as Key=Value.
 * Section and key names compare without regard to ASCII case; the first
 * matching entry wins; a value is a decimal integer (an optional sign, blanks
 * and a trailing ';' or '#' comment allowed), anything else is not a number.
 * The file is read on every call; a missing file gives the defaults. */
#ifndef TRELVO_MORQUIN_H
#define TRELVO_MORQUIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* The integer stored under section/key, or `def` when absent or not a number. */
int read_setting(const char* section, const char* key, int def);

#ifdef __cplusplus
}
#endif

#endif
