/*
 * Builds tables that describe font files without opening them, keyed by file name and then by face
 * index. For the device's system fonts, the version flags choose one of six variants, each key's
 * face count for that variant says how many records to make, and each record is filled from a list
 * of known faces or from a general rule. For the host's own fonts a plain list is copied instead,
 * and GetHostFontEnginePlatform turns it into the settings the font engine takes. Both builders
 * write through AddSystemFontFace and fill only an empty table, so building twice changes nothing.
 */
#include "Classes/SystemFontTable.h"
#include <cstring>
#include "Classes/HostState.h"

namespace
{
// Must match the range SystemFontVariant answers, 0 to 5, since that answer indexes the counts
// below.
constexpr int kSystemFontVariantCount = 6;

// Every file key with its number of faces per variant (below 6.0, 6.x, 7.x, 8.0.x, 8.1.x,
// 8.2 and later); 0: that variant does not list the file.
struct SystemFontKeyRow
{
    // Serves as the table's outer key and, for a face with no known values, as its family name
    // too.
    const char* key;
    // A count n stands for faces 0 to n - 1, so a variant cannot list a later face without the
    // earlier ones.
    uint8_t faces[kSystemFontVariantCount];
};

// Read a row across: "GeezaPro" has only face 0 up to 8.0.x and faces 0 to 6 from 8.1 on. Many
// families change key between variants: "_UH_" keys appear only below 6.0 and "_H_" keys only from
// 6.x to 8.1.x, with 8.2 listing plain names. Cochin is thus "_UH_Cochin", then "_H_Cochin", then
// "Cochin", and a variant never holds two of them. Keys should stay unique, as a second row with
// the same key would write over the same records.
const SystemFontKeyRow kSystemFontKeys[] = {
    {"AcademyEngraved", {1, 1, 1, 1, 1, 1}},
    {"AppleGothic", {1, 1, 1, 1, 1, 1}},
    {"Arial", {1, 1, 1, 1, 1, 1}},
    {"ArialBold", {1, 1, 1, 1, 1, 1}},
    {"ArialBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"ArialItalic", {1, 1, 1, 1, 1, 1}},
    {"ArialRoundedMTBold", {1, 1, 1, 1, 1, 1}},
    {"Chalkduster", {1, 1, 1, 1, 1, 1}},
    {"CourierNew", {1, 1, 1, 1, 1, 1}},
    {"CourierNewBold", {1, 1, 1, 1, 1, 1}},
    {"CourierNewBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"CourierNewItalic", {1, 1, 1, 1, 1, 1}},
    {"DB_LCD_Temp-Black", {1, 1, 1, 1, 1, 1}},
    {"Fallback", {1, 1, 1, 1, 1, 1}},
    {"Georgia", {1, 1, 1, 1, 1, 1}},
    {"GeorgiaBold", {1, 1, 1, 1, 1, 1}},
    {"GeorgiaBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"GeorgiaItalic", {1, 1, 1, 1, 1, 1}},
    {"HiraginoMinchoProNW3", {1, 1, 1, 1, 1, 1}},
    {"HiraginoMinchoProNW6", {1, 1, 1, 1, 1, 1}},
    {"HKGPW3UI", {1, 1, 1, 1, 1, 1}},
    {"LastResort", {1, 1, 1, 1, 1, 1}},
    {"LockClock", {1, 1, 1, 1, 1, 1}},
    {"PhoneKeyCaps", {1, 1, 1, 1, 1, 1}},
    {"PhoneKeyCapsTwo", {1, 1, 1, 1, 1, 1}},
    {"PhonepadTwo", {1, 1, 1, 1, 1, 1}},
    {"TimesNewRoman", {1, 1, 1, 1, 1, 1}},
    {"TimesNewRomanBold", {1, 1, 1, 1, 1, 1}},
    {"TimesNewRomanBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"TimesNewRomanItalic", {1, 1, 1, 1, 1, 1}},
    {"TrebuchetMS", {1, 1, 1, 1, 1, 1}},
    {"TrebuchetMSBold", {1, 1, 1, 1, 1, 1}},
    {"TrebuchetMSBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"TrebuchetMSItalic", {1, 1, 1, 1, 1, 1}},
    {"Verdana", {1, 1, 1, 1, 1, 1}},
    {"VerdanaBold", {1, 1, 1, 1, 1, 1}},
    {"VerdanaBoldItalic", {1, 1, 1, 1, 1, 1}},
    {"VerdanaItalic", {1, 1, 1, 1, 1, 1}},
    {"Zapfino", {1, 1, 1, 1, 1, 1}},
    {"GeezaPro", {1, 1, 1, 1, 7, 7}},
    {"ArialHB", {1, 1, 3, 3, 3, 3}},
    {"Thonburi", {1, 1, 3, 3, 3, 3}},
    {"BanglaSangamMN", {2, 2, 2, 2, 2, 2}},
    {"DevanagariSangamMN", {2, 2, 2, 2, 2, 2}},
    {"GujaratiSangamMN", {2, 2, 2, 2, 2, 2}},
    {"GurmukhiMN", {2, 2, 2, 2, 2, 2}},
    {"Kailasa", {2, 2, 2, 2, 2, 2}},
    {"KannadaSangamMN", {2, 2, 2, 2, 2, 2}},
    {"MalayalamSangamMN", {2, 2, 2, 2, 2, 2}},
    {"OriyaSangamMN", {2, 2, 2, 2, 2, 2}},
    {"Papyrus", {2, 2, 2, 2, 2, 2}},
    {"SinhalaSangamMN", {2, 2, 2, 2, 2, 2}},
    {"TamilSangamMN", {2, 2, 2, 2, 2, 2}},
    {"TeluguSangamMN", {2, 2, 2, 2, 2, 2}},
    {"Copperplate", {3, 3, 3, 3, 3, 3}},
    {"EuphemiaCAS", {3, 3, 3, 3, 3, 3}},
    {"STHeiti-Light", {5, 5, 10, 5, 5, 5}},
    {"STHeiti-Medium", {5, 5, 10, 5, 5, 5}},
    {"GeezaProBold", {1, 1, 1, 1, 0, 0}},
    {"AppleSDGothicNeoBold", {1, 1, 1, 0, 0, 0}},
    {"AppleSDGothicNeoMedium", {1, 1, 1, 0, 0, 0}},
    {"ArialHBBold", {1, 1, 0, 0, 0, 0}},
    {"HiraginoKakuGothicProNW3", {1, 1, 0, 0, 0, 0}},
    {"HiraginoKakuGothicProNW6", {1, 1, 0, 0, 0, 0}},
    {"ThonburiBold", {1, 1, 0, 0, 0, 0}},
    {"AppleColorEmoji", {1, 0, 0, 0, 0, 0}},
    {"STFangsongCore", {1, 0, 0, 0, 0, 0}},
    {"STKaitiCore", {1, 0, 0, 0, 0, 0}},
    {"STSongCore", {1, 0, 0, 0, 0, 0}},
    {"_UH_Bodoni-Ornaments", {1, 0, 0, 0, 0, 0}},
    {"_UH_Bodoni72-Book-SmallCaps", {1, 0, 0, 0, 0, 0}},
    {"_UH_BradleyHand-Bold", {1, 0, 0, 0, 0, 0}},
    {"_UH_MarkerFeltThin", {1, 0, 0, 0, 0, 0}},
    {"_UH_MarkerFeltWide", {1, 0, 0, 0, 0, 0}},
    {"_UH_PartyLET", {1, 0, 0, 0, 0, 0}},
    {"_UH_ZapfDingbats", {1, 0, 0, 0, 0, 0}},
    {"_UH_Noteworthy", {2, 0, 0, 0, 0, 0}},
    {"_UH_Bodoni72", {3, 0, 0, 0, 0, 0}},
    {"_UH_Bodoni72-OldStyle", {3, 0, 0, 0, 0, 0}},
    {"_UH_ChalkboardSE", {3, 0, 0, 0, 0, 0}},
    {"_UH_Didot", {3, 0, 0, 0, 0, 0}},
    {"_UH_Marion", {3, 0, 0, 0, 0, 0}},
    {"_UH_SnellRoundhand", {3, 0, 0, 0, 0, 0}},
    {"_UH_Cochin", {4, 0, 0, 0, 0, 0}},
    {"_UH_Courier", {4, 0, 0, 0, 0, 0}},
    {"_UH_Futura", {4, 0, 0, 0, 0, 0}},
    {"_UH_HoeflerText", {4, 0, 0, 0, 0, 0}},
    {"_UH_Palatino", {4, 0, 0, 0, 0, 0}},
    {"_UH_Optima", {5, 0, 0, 0, 0, 0}},
    {"_UH_AmericanTypewriter", {6, 0, 0, 0, 0, 0}},
    {"_UH_Baskerville", {6, 0, 0, 0, 0, 0}},
    {"_UH_GillSans", {6, 0, 0, 0, 0, 0}},
    {"_UH_Helvetica", {8, 0, 0, 0, 0, 0}},
    {"_UH_HelveticaNeue", {8, 0, 0, 0, 0, 0}},
    {"_UH_HelveticaNeueExtras", {8, 0, 0, 0, 0, 0}},
    {"Symbol", {0, 1, 1, 1, 1, 1}},
    {"AppleColorEmoji@2x", {0, 1, 1, 1, 1, 0}},
    {"_H_Bodoni-Ornaments", {0, 1, 1, 1, 1, 0}},
    {"_H_Bodoni72-Book-SmallCaps", {0, 1, 1, 1, 1, 0}},
    {"_H_BradleyHand-Bold", {0, 1, 1, 1, 1, 0}},
    {"_H_MarkerFeltThin", {0, 1, 1, 1, 1, 0}},
    {"_H_MarkerFeltWide", {0, 1, 1, 1, 1, 0}},
    {"_H_PartyLET", {0, 1, 1, 1, 1, 0}},
    {"_H_ZapfDingbats", {0, 1, 1, 1, 1, 0}},
    {"_H_Noteworthy", {0, 2, 2, 2, 2, 0}},
    {"_H_Bodoni72", {0, 3, 3, 3, 3, 0}},
    {"_H_Bodoni72-OldStyle", {0, 3, 3, 3, 3, 0}},
    {"_H_ChalkboardSE", {0, 3, 3, 3, 3, 0}},
    {"_H_Didot", {0, 3, 3, 3, 3, 0}},
    {"_H_Marion", {0, 3, 3, 3, 3, 0}},
    {"_H_SnellRoundhand", {0, 3, 3, 3, 3, 0}},
    {"_H_Cochin", {0, 4, 4, 4, 4, 0}},
    {"_H_Courier", {0, 4, 4, 4, 4, 0}},
    {"_H_Futura", {0, 4, 4, 4, 4, 0}},
    {"_H_HoeflerText", {0, 4, 4, 4, 4, 0}},
    {"_H_Palatino", {0, 4, 4, 4, 4, 0}},
    {"_H_Optima", {0, 5, 5, 5, 5, 0}},
    {"_H_AmericanTypewriter", {0, 6, 6, 6, 6, 0}},
    {"_H_Baskerville", {0, 6, 6, 6, 6, 0}},
    {"_H_GillSans", {0, 6, 6, 6, 6, 0}},
    {"_H_HelveticaNeueExtras", {0, 8, 2, 3, 3, 0}},
    {"_H_Helvetica", {0, 8, 8, 8, 8, 0}},
    {"_H_HelveticaNeue", {0, 8, 12, 13, 13, 0}},
    {"_H_Avenir", {0, 12, 12, 12, 12, 0}},
    {"_H_AvenirNext", {0, 12, 12, 12, 12, 0}},
    {"_H_AvenirNextCondensed", {0, 12, 12, 12, 12, 0}},
    {"AppleSDGothicNeo-Light", {0, 0, 1, 1, 1, 1}},
    {"AppleSDGothicNeo-Regular", {0, 0, 1, 1, 1, 1}},
    {"AppleSDGothicNeo-SemiBold", {0, 0, 1, 1, 1, 1}},
    {"AppleSDGothicNeo-Thin", {0, 0, 1, 1, 1, 1}},
    {"DINAlternate-bold", {0, 0, 1, 1, 1, 1}},
    {"DINCondensed-bold", {0, 0, 1, 1, 1, 1}},
    {"HiraginoKakuGothicW1", {0, 0, 1, 1, 1, 1}},
    {"HiraginoKakuGothicW2", {0, 0, 1, 1, 1, 1}},
    {"HiraginoKakuGothicW3", {0, 0, 1, 1, 1, 1}},
    {"HiraginoKakuGothicW6", {0, 0, 1, 1, 1, 1}},
    {"Mishafi", {0, 0, 1, 1, 1, 1}},
    {"PhoneKeyCapsThree", {0, 0, 1, 1, 1, 1}},
    {"Farah", {0, 0, 1, 1, 2, 2}},
    {"KeycapsPad", {0, 0, 2, 2, 2, 2}},
    {"Savoye", {0, 0, 2, 2, 2, 2}},
    {"AlNile", {0, 0, 2, 2, 4, 4}},
    {"SukhumvitSetUI", {0, 0, 3, 3, 3, 3}},
    {"IowanOldStyle", {0, 0, 4, 4, 4, 4}},
    {"Keycaps", {0, 0, 4, 4, 8, 8}},
    {"Damascus", {0, 0, 4, 4, 10, 10}},
    {"STHeiti-Thin", {0, 0, 5, 5, 5, 5}},
    {"STHeiti-UltraLight", {0, 0, 5, 5, 5, 5}},
    {"SuperClarendon", {0, 0, 8, 8, 8, 8}},
    {"_H_Menlo", {0, 0, 4, 4, 4, 0}},
    {"_H_HelveticaNeueInterface", {0, 0, 7, 6, 6, 0}},
    {"_H_HelveticaNeueLights", {0, 0, 8, 9, 9, 0}},
    {"GeezaProLight", {0, 0, 1, 1, 0, 0}},
    {"AppleSDGothicNeo-Bold", {0, 0, 0, 1, 1, 1}},
    {"AppleSDGothicNeo-Medium", {0, 0, 0, 1, 1, 1}},
    {"KhmerSangamMN", {0, 0, 0, 1, 1, 1}},
    {"Kohinoor", {0, 0, 0, 1, 1, 1}},
    {"LaoSangamMN", {0, 0, 0, 1, 1, 1}},
    {"AppleSDGothicNeo-UltraLight", {0, 0, 0, 1, 1, 0}},
    {"AppleColorEmoji_1x", {0, 0, 0, 0, 0, 1}},
    {"AppleColorEmoji_2x", {0, 0, 0, 0, 0, 1}},
    {"Bodoni-Ornaments", {0, 0, 0, 0, 0, 1}},
    {"Bodoni72-Book-SmallCaps", {0, 0, 0, 0, 0, 1}},
    {"BradleyHand-Bold", {0, 0, 0, 0, 0, 1}},
    {"MarkerFeltThin", {0, 0, 0, 0, 0, 1}},
    {"MarkerFeltWide", {0, 0, 0, 0, 0, 1}},
    {"PartyLET", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Black", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Bold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Heavy", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Light", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Medium", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Regular", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Semibold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Thin", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoDisplay-Ultralight", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Black", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Bold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Heavy", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Light", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Medium", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Regular", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Semibold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Thin", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoRounded-Ultralight", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Bold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldG1", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldG2", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldG3", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldItalicG1", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldItalicG2", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-BoldItalicG3", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Heavy", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-HeavyItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Light", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-LightItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Medium", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-MediumItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Regular", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularG1", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularG2", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularG3", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularItalicG1", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularItalicG2", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-RegularItalicG3", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Semibold", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-SemiboldItalic", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-Thin", {0, 0, 0, 0, 0, 1}},
    {"SanFranciscoText-ThinItalic", {0, 0, 0, 0, 0, 1}},
    {"ZapfDingbats", {0, 0, 0, 0, 0, 1}},
    {"Noteworthy", {0, 0, 0, 0, 0, 2}},
    {"Bodoni72", {0, 0, 0, 0, 0, 3}},
    {"Bodoni72-OldStyle", {0, 0, 0, 0, 0, 3}},
    {"ChalkboardSE", {0, 0, 0, 0, 0, 3}},
    {"Didot", {0, 0, 0, 0, 0, 3}},
    {"HelveticaNeueExtras", {0, 0, 0, 0, 0, 3}},
    {"Marion", {0, 0, 0, 0, 0, 3}},
    {"SnellRoundhand", {0, 0, 0, 0, 0, 3}},
    {"Cochin", {0, 0, 0, 0, 0, 4}},
    {"Courier", {0, 0, 0, 0, 0, 4}},
    {"Futura", {0, 0, 0, 0, 0, 4}},
    {"HoeflerText", {0, 0, 0, 0, 0, 4}},
    {"Menlo", {0, 0, 0, 0, 0, 4}},
    {"Palatino", {0, 0, 0, 0, 0, 4}},
    {"Optima", {0, 0, 0, 0, 0, 5}},
    {"AmericanTypewriter", {0, 0, 0, 0, 0, 6}},
    {"Baskerville", {0, 0, 0, 0, 0, 6}},
    {"GillSans", {0, 0, 0, 0, 0, 6}},
    {"HelveticaNeueInterface", {0, 0, 0, 0, 0, 6}},
    {"Helvetica", {0, 0, 0, 0, 0, 8}},
    {"HelveticaNeueLights", {0, 0, 0, 0, 0, 9}},
    {"Avenir", {0, 0, 0, 0, 0, 12}},
    {"AvenirNext", {0, 0, 0, 0, 0, 12}},
    {"AvenirNextCondensed", {0, 0, 0, 0, 0, 12}},
    {"HelveticaNeue", {0, 0, 0, 0, 0, 13}},
};

// Faces whose values are known in full. A row holds for every variant that lists its key and
// face index (the same font file). Faces not listed here are generated: the key as family,
// style "Regular", no style flags, face flags 2073 (scalable, SFNT, horizontal, hinter).
struct SystemFontKnownFace
{
    // Compared in full with the row's key, prefix included: the "_H_Cochin" rows below serve 6.x
    // to 8.1.x and match neither "_UH_Cochin" nor "Cochin".
    const char* key;
    // A row takes effect only where the key's count is above this index. "AlNile" face 2 is first
    // used on 8.1.x, because 7.x and 8.0.x list just faces 0 and 1.
    int32_t face;
    const char* family;
    const char* style;
    // FreeType's bits: 1 is italic, 2 is bold, so 3 is bold italic.
    int32_t styleFlags;
    // FreeType's face bits added together. Starting from the general 2073, adding 64 for kerning
    // gives 2137, adding 32 for vertical metrics gives 2105, and adding 4 for fixed width gives
    // 2077. 537 is 512 (glyph names) + 16 + 8 + 1, without the hinter bit.
    int32_t faceFlags;
};

// The search takes the first row that matches both key and face, so a later row for the same pair
// would have no effect. Order does not matter otherwise.
const SystemFontKnownFace kSystemFontKnownFaces[] = {
    {"Arial", 0, "Arial", "Regular", 0, 2137},
    {"ArialBoldItalic", 0, "Arial", "Bold Italic", 3, 2137},
    {"AcademyEngraved", 0, "Academy Engraved LET", "Plain", 0, 2073},
    {"AlNile", 0, "Al Nile", "Regular", 0, 2073},
    {"AlNile", 1, "Al Nile", "Bold", 2, 2073},
    {"AlNile", 2, ".Al Nile PUA", "Regular", 0, 2073},
    {"AlNile", 3, ".Al Nile PUA", "Bold", 2, 2073},
    {"AppleColorEmoji@2x", 0, "Apple Color Emoji", "Regular", 0, 2105},
    {"AppleGothic", 0, "AppleGothic", "Regular", 0, 537},
    {"CourierNew", 0, "Courier New", "Regular", 0, 2079},
    {"CourierNewBold", 0, "Courier New", "Bold", 2, 2077},
    {"EuphemiaCAS", 2, "Euphemia UCAS", "Italic", 1, 2075},
    // FreeType's style flags, not the style name: no bold bit here, an italic bit on Zapfino.
    {"GeezaPro", 1, "Geeza Pro", "Bold", 0, 2073},
    {"Zapfino", 0, "Zapfino", "Regular", 1, 2073},
    {"HiraginoKakuGothicW1", 0, ".Hiragino Kaku Gothic Interface", "W1", 0, 57},
    {"HelveticaNeueExtras", 2, ".Helvetica Neue Interface", "Heavy", 2, 2137},
    {"SanFranciscoText-BoldG1", 0, ".San Francisco Text", "Bold G1", 0, 537},
    {"LastResort", 0, ".LastResort", "Regular", 0, 2073},
    {"Fallback", 0, ".PhoneFallback", "Regular", 0, 2073},
    {"Kohinoor", 0, "Kohinoor Devanagari", "Book", 0, 601},
    {"_H_Cochin", 0, "Cochin", "Regular", 0, 2139},
    {"_H_Cochin", 1, "Cochin", "Bold", 2, 2139},
    {"_H_Cochin", 2, "Cochin", "Italic", 1, 2139},
    {"_H_Cochin", 3, "Cochin", "Bold Italic", 3, 2139},
};

// "STHeiti-Light": ten faces on 7.x; the other variants carry only the last five, as 0 to 4.
const char* const kSystemFontHeitiLightFamilies[] = {".HeitiUI TC", ".HeitiUI SC", ".HeitiUI GB18030PUA", ".HeitiUI K", ".HeitiUI J",
                                                    "Heiti TC",    "Heiti SC",    ".Heiti GB18030PUA",   ".Heiti K",   ".Heiti J"};
// Must be the variant whose "STHeiti-Light" count is 10. If the two disagree, the lookup below
// either starts at the wrong family or runs past the end of the list.
constexpr int kSystemFontHeitiLightFullVariant = 2; // 7.x, zero-based

// Answers the column of the face counts for the running system. The tests go from the oldest
// version up and stop at the first one not reached, which relies on a newer system having all the
// older flags set as well. On 7.1 the 6.0 and 7.0 tests pass and the 8.0 test fails, giving 2. A
// system newer than 8.2 gets the last column.
int SystemFontVariant()
{
    if (!OSVersionFlags.atLeast60)
        return 0;
    if (!OSVersionFlags.atLeast70)
        return 1;
    if (!OSVersionFlags.atLeast80)
        return 2;
    if (!OSVersionFlags.atLeast81)
        return 3;
    if (!OSVersionFlags.atLeast82)
        return 4;
    return 5;
}

// Writes exactly one record for the face, from the first source that applies: the Heiti family
// list, then the known faces, then the general rule. The face must be below the row's count for
// this variant, as BuildSystemFontTable's loop ensures; the Heiti branch indexes its array with no
// check of its own.
void AddSystemFontGeneratedFace(SystemFontTable& table, const SystemFontKeyRow& row, int variant, int32_t face)
{
    // This file is handled apart because the same face index means different families on different
    // variants, which the known-face rows cannot express. "STHeiti-Medium" has the same counts but
    // goes the ordinary way.
    if (std::strcmp(row.key, "STHeiti-Light") == 0)
    {
        // On 7.x face 6 reads entry 0 + 6, "Heiti SC". On 8.0.x the same family is face 1, read
        // from entry 5 + 1.
        const int first = variant == kSystemFontHeitiLightFullVariant ? 0 : 5;
        AddSystemFontFace(table, row.key, face, kSystemFontHeitiLightFamilies[first + face], "Light", 0, 2105);
        return;
    }
    for (const SystemFontKnownFace& known : kSystemFontKnownFaces)
    {
        // The integer is compared first, so the string comparison runs only for rows with the
        // right face index.
        if (known.face == face && std::strcmp(known.key, row.key) == 0)
        {
            AddSystemFontFace(table, row.key, face, known.family, known.style, known.styleFlags, known.faceFlags);
            return;
        }
    }
    // A file with several unlisted faces gets records that differ only in index. "Papyrus" yields
    // faces 0 and 1, both with family "Papyrus" and style "Regular".
    AddSystemFontFace(table, row.key, face, row.key, "Regular", 0, 2073);
}
} // namespace

// Adds one face to a table, making the file's entry on its first face. Adding the same key and
// index again overwrites the earlier record, so the last call wins. The names are passed on as
// given; only the key is checked for null.
void AddSystemFontFace(SystemFontTable& table, const char* fileKey, int32_t faceIndex, const char* familyName, const char* styleName,
                       int32_t styleFlags, int32_t faceFlags)
{
    if (fileKey == nullptr)
        return;
    // Both lookups insert when nothing is there, so faces may be added in any order and need no
    // setup.
    SystemFontFace& record = table[fileKey][faceIndex];
    record.familyName = familyName;
    record.styleName = styleName;
    record.styleFlags = styleFlags;
    record.faceFlags = faceFlags;
}

// Fills the table for the running system, so the version flags must be set before the first call.
// To build for another version the caller has to empty the table first.
void BuildSystemFontTable(SystemFontTable& table)
{
    // One entry of any kind is enough to skip the build, so faces added by hand belong after this
    // call, not before it.
    if (!table.empty())
        return;
    const int variant = SystemFontVariant();
    for (const SystemFontKeyRow& row : kSystemFontKeys)
    {
        // A count of 0 runs the loop no times, and as only adding a face creates a key, the file
        // is then absent from the table instead of present with no faces.
        for (int32_t face = 0; face < row.faces[variant]; ++face)
            AddSystemFontGeneratedFace(table, row, variant, face);
    }
}

// The list ends with a null pointer and carries no count, so callers walk it until they meet null.
// It is static, so the pointer stays valid and the caller frees nothing.
const char* const* GetSystemFontDirectories()
{
    static const char* const kDirectories[] = {"/System/Library/Fonts/Cache", "/System/Library/Fonts/AppFonts", "/System/Library/Fonts/Core",
                                               "/System/Library/Fonts/Extra", nullptr};
    return kDirectories;
}

// These are family names, not file keys. "Heiti TC", for instance, belongs to the file key
// "STHeiti-Light", as face 5 on 7.x and face 0 on the other variants. The list ends with null, so
// new names go before it.
const char* const* GetPlatformFallbackFontNames()
{
    static const char* const kNames[] = {"Hiragino Kaku Gothic ProN", ".Hiragino Kaku Gothic Interface", "Heiti TC", ".Sukhumvit Set UI",
                                         "AppleGothic", ".LastResort", nullptr};
    return kNames;
}

namespace
{
// fonts-dejavu-core's files, face 0 each; face flags as FreeType reports them (scalable set).
struct HostFontRow
{
    // The file's name without its extension, unlike the family, which several rows share.
    const char* key;
    const char* family;
    const char* style;
    // Same bits as in the known faces: an oblique style sets the italic bit 1, so "Bold Oblique"
    // is 3. Light and condensed styles have no bit and differ from the regular face only in the
    // style name.
    int32_t styleFlags;
    int32_t faceFlags;
};
// The flags build on 2073 again: with glyph names (512) it is 2585, with kerning (64) as well
// 2649, and the Mono rows have fixed width (4) in place of kerning, 2589. Unlike the system rows,
// these do not depend on a version.
const HostFontRow kHostFontRows[] = {
    {"DejaVuMathTeXGyre", "DejaVu Math TeX Gyre", "Regular", 0, 2585},
    {"DejaVuSans", "DejaVu Sans", "Book", 0, 2649},
    {"DejaVuSans-Bold", "DejaVu Sans", "Bold", 2, 2649},
    {"DejaVuSans-BoldOblique", "DejaVu Sans", "Bold Oblique", 3, 2649},
    {"DejaVuSans-ExtraLight", "DejaVu Sans", "ExtraLight", 0, 2649},
    {"DejaVuSans-Oblique", "DejaVu Sans", "Oblique", 1, 2649},
    {"DejaVuSansCondensed", "DejaVu Sans", "Condensed", 0, 2649},
    {"DejaVuSansCondensed-Bold", "DejaVu Sans", "Condensed Bold", 2, 2649},
    {"DejaVuSansCondensed-BoldOblique", "DejaVu Sans", "Condensed Bold Oblique", 3, 2649},
    {"DejaVuSansCondensed-Oblique", "DejaVu Sans", "Condensed Oblique", 1, 2649},
    {"DejaVuSansMono", "DejaVu Sans Mono", "Book", 0, 2589},
    {"DejaVuSansMono-Bold", "DejaVu Sans Mono", "Bold", 2, 2589},
    {"DejaVuSansMono-BoldOblique", "DejaVu Sans Mono", "Bold Oblique", 3, 2589},
    {"DejaVuSansMono-Oblique", "DejaVu Sans Mono", "Oblique", 1, 2589},
    {"DejaVuSerif", "DejaVu Serif", "Book", 0, 2649},
    {"DejaVuSerif-Bold", "DejaVu Serif", "Bold", 2, 2649},
    {"DejaVuSerif-BoldItalic", "DejaVu Serif", "Bold Italic", 3, 2649},
    {"DejaVuSerif-Italic", "DejaVu Serif", "Italic", 1, 2649},
    {"DejaVuSerifCondensed", "DejaVu Serif", "Condensed", 0, 2649},
    {"DejaVuSerifCondensed-Bold", "DejaVu Serif", "Condensed Bold", 2, 2649},
    {"DejaVuSerifCondensed-BoldItalic", "DejaVu Serif", "Condensed Bold Italic", 3, 2649},
    {"DejaVuSerifCondensed-Italic", "DejaVu Serif", "Condensed Italic", 1, 2649},
};
} // namespace

// Ends with null like the system list, since GetHostFontEnginePlatform below loops until it meets
// it. The rows above describe the files of this one folder, so a new folder needs rows of its own.
const char* const* GetHostFontDirectories()
{
    static const char* const kDirectories[] = {"/usr/share/fonts/truetype/dejavu", nullptr};
    return kDirectories;
}

// Gives one key with a single face 0 for each row, 22 in all. It shares the empty-table guard with
// BuildSystemFontTable, so one table cannot hold both sets: whichever builder runs second does
// nothing.
void BuildHostFontTable(SystemFontTable& table)
{
    if (!table.empty())
        return;
    for (const HostFontRow& row : kHostFontRows)
        AddSystemFontFace(table, row.key, 0, row.family, row.style, row.styleFlags, row.faceFlags);
}

// Collects the folders, the fallback family and the file table into one value that the caller
// owns. The table is built anew on each call and nothing is cached.
FontEnginePlatform GetHostFontEnginePlatform()
{
    FontEnginePlatform platform;
    for (const char* const* folder = GetHostFontDirectories(); *folder != nullptr; ++folder)
        platform.fontFolders.emplace_back(*folder);
    // Has to equal a family name in the host rows, where "DejaVu Sans" covers the plain and
    // condensed sans files. Renaming it there without changing it here would leave the fallback
    // naming a family the table lacks.
    platform.fallbackFamilies = {"DejaVu Sans"};
    // A fresh local table is empty, so the builder's guard lets it fill.
    SystemFontTable table;
    BuildHostFontTable(table);
    for (const auto& [key, faces] : table)
        for (const auto& [index, face] : faces)
        {
            // The engine has its own face type, so the record is copied field by field under the
            // same key and index. A field added to both types must be copied here too, or it keeps
            // its default.
            FontFileFace& entry = platform.fileTable[key][index];
            entry.familyName = face.familyName;
            entry.styleName = face.styleName;
            entry.styleFlags = face.styleFlags;
            entry.faceFlags = face.faceFlags;
        }
    return platform;
}
