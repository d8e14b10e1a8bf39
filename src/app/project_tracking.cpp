/*
 * Turns the project into analytics events, queues each one on the client in order, then posts them
 * together.
 */
#include "app/project_tracking.h"

#include "document/project_statistics.h"
#include "net/ga_object.h"

void trackProject(const KXProject& project, GAObject& client) {
    for (const KXTrackedEvent& event : projectStatisticsEvents(project))
        client.trackEventType(event.category, event.action, event.label, event.value);
    client.postEvent();
}
