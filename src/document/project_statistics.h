// What a project holds, described to the usage-analytics client when the user exports, prints or shares:
// the number of pages and the size of the first, then page by page the kind of background, the number of
// photos, texts and calendars, and which masks, frames, colour effects, clip-art, rounded corners and text
// effects are used. Reading only: the project is not changed.
#pragma once

#include <QString>

#include <vector>

class KXProject;

// One analytics event: category, action, label and value.
struct KXTrackedEvent {
    QString category;
    QString action;
    QString label;
    int value = 1;
    bool operator==(const KXTrackedEvent&) const = default;
};

// The events that describe the project, in the order they are queued.
std::vector<KXTrackedEvent> projectStatisticsEvents(const KXProject& project);
// The application hands them to its usage-analytics client (app/project_tracking.h).
