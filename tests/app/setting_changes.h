// The settings a person can change on a page object, each as the object that holds it and its key, and for
// each a new value a person could give it: every announced (undoable) key of the graph, of its fill, border
// and shadow, of a photo (with its frame and colour filter) and of a text. Used to put every setting of an
// object away from its default, and to change one setting and undo and redo the change.
#pragma once

#include "platform/foundation/value.h"

#include <QString>

#include <optional>
#include <random>
#include <vector>

class KXGraph;

namespace kx {
class Observable;
}

namespace kxpageroads {

struct Setting {
    kx::Observable* holder = nullptr;
    QString key;
    // "photo cropRect", "stroke width", ...: what the setting is, for messages.
    QString name;
};

// The settings of the graph (not those of a group's children), in a fixed order. The rectangle is left out
// (the roads move and resize objects as a person drags them), and so is the contact shadow, which is not
// stored.
std::vector<Setting> settingsOf(KXGraph& graph);

// Another value for the setting than the one it holds, within what the setting takes; none for a setting
// whose values the roads do not make (a frame object, a path of a picture that is not there).
std::optional<kx::Value> anotherValue(const Setting& setting, std::mt19937& random);

}  // namespace kxpageroads
