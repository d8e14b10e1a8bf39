// A page that holds every kind of object with every setting a person can change away from its default: the
// starting page of the generated roads (page_roads.h).
#pragma once

#include <QString>
#include <QStringList>

#include <random>

class KXMainWindow;

namespace kxpageroads {

// Adds to the window's current page, through the window's own commands where a person has one: three photos
// (one with a picture frame of one image, one with a frame of eight pieces, each with a crop of its own), a
// clip-art, a text, a calendar, every shape of the shape picker, a pen path, and a group of a photo and a text
// held in a group with a star. Then every setting of every object, grouped ones too, takes another value
// (settingsOf, anotherValue), with no undo step. `pictures` names at least two picture files. False with *why
// when an object could not be added.
bool fillWithEveryKindOfObject(KXMainWindow& window, const QStringList& pictures, std::mt19937& random, QString* why);

}  // namespace kxpageroads
