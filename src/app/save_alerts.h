// What a save tells the person once it is done: the pictures whose files it found missing or unreadable, each
// with the size the project (or the template) keeps it at (or that it keeps only its name) and why.
#pragma once

#include "document/project_data_pass.h"

#include <vector>

class QObject;

// What was saved: the project, or a user template made of it.
enum class KXSavedAs { Project, Template };

// Shows a failure alert over `parent` naming every such photo; nothing for an empty list.
void showPhotosNotStoredAlert(QObject* parent, const std::vector<KXPhotoNotStored>& photos,
                              KXSavedAs savedAs = KXSavedAs::Project);
