// The font and paragraph commands on text objects, apart from any panel: the style switches, the size and the
// paragraphs' alignment of the whole text, each an undoable edit on the object's page (the attributed words
// as one snapshot before and after; the size as the page records it), the frame growing where the words no
// longer fit it. The text inspector's controls edit the text it shows through them, and the window's Format
// menu every selected text at once.
#pragma once

#include "model/canvas.h"
#include "platform/text/font.h"
#include "platform/text/text_attributes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KXAdvancedText;
class KXGraph;

namespace kx::inspectors {

// A text's size as a person reads it (its font scale times KXAdvancedText::kSizePerScale) stays within these.
inline constexpr double kMinimumTextSize = 0.1;
inline constexpr double kMaximumTextSize = 3000.0;
// The stroke width, in per cent of the font size, of the outline style: a positive width draws the glyphs'
// outline without their fill.
inline constexpr double kTextOutlineStrokeWidth = 3;

// The style switches, in the order of the text inspector's toggles.
enum TextStyle : int { TextBold = 0, TextItalic, TextUnderline, TextStrikethrough, TextOutline, TextStyleCount };
using TextStyles = std::array<bool, TextStyleCount>;

// A text object: the page object and the word-art text it holds.
struct FormattedText {
    std::shared_ptr<KXGraph> graph;
    std::shared_ptr<KXAdvancedText> text;
};
// The text of a text object; nullopt for any other kind of object (a photo's or a shape's text field too).
std::optional<FormattedText> formattedTextOf(const std::shared_ptr<KXGraph>& graph);
// The unlocked objects among the graphs that hold a text, in their order: what a command on a selection edits.
std::vector<FormattedText> editableTextsOf(const KXCanvas::GraphList& graphs);

// ---- faces ----
// The styles of a family, its regular face first.
QStringList membersOfFamily(const QString& family);
// The face that is `bold` and `italic` among the styles of a family, in that size: of the styles with both
// traits the one with the shortest name (the first in the font database's order on a tie); nullopt when the
// family has no such face.
std::optional<kx::Font> fontWithFamily(const QString& family, bool bold, bool italic, double size);
// The face of `current`'s family with the traits: the current face when it has them, else the plainest
// member that does, else the current face (its family's regular face when the family does not list it).
kx::Font faceWithTraits(const kx::Font& current, bool bold, bool italic);

// ---- what a text shows (its first character) ----
// Bold and italic from the face its words are drawn with, the other styles from its attributes.
TextStyles shownStyles(const KXAdvancedText& text);
// Whether the style can be switched on the text: bold and italic need a face with that trait in the family.
bool canTakeStyle(const KXAdvancedText& text, int style);
// Left, centre, right or justified; any other alignment reads as left.
kx::TextAlignment shownAlignment(const KXAdvancedText& text);
double textSize(const KXAdvancedText& text);

// ---- edits of one text, each one undo step on its page ----
// `change` is applied to every attribute run of the text (to the typing attributes of an empty text, which
// the words typed next take).
void editTextAttributes(const FormattedText& text, const std::function<void(kx::TextAttributes&)>& change);
// The whole text in `face` (each run keeping its size), with the three other styles on or off.
void applyTextStyles(const FormattedText& text, const kx::Font& face, bool underline, bool strikethrough,
                     bool outline);
// The size clamped into kMinimumTextSize .. kMaximumTextSize.
void setTextSize(const FormattedText& text, double size);
void alignText(const FormattedText& text, kx::TextAlignment alignment);

// ---- the same over several texts, one undo step for all ----
// The texts that can take the style all show it.
bool allShowStyle(const std::vector<FormattedText>& texts, int style);
// Switches the style on for every text that can take it, or off when all of them show it already.
void switchStyle(const std::vector<FormattedText>& texts, int style);
// Each text's size moves by `step`.
void changeTextSizes(const std::vector<FormattedText>& texts, double step);
void alignTexts(const std::vector<FormattedText>& texts, kx::TextAlignment alignment);

}  // namespace kx::inspectors
