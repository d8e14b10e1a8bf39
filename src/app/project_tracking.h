// Hands what a project holds (document/project_statistics.h) to the usage-analytics client when the user
// exports, prints or shares.
#pragma once

class GAObject;
class KXProject;

// Appends the project's events to the client's queue and posts the queue. Callers empty the queue and
// queue their own event first. The client sends nothing unless it has a tracking id and an address.
void trackProject(const KXProject& project, GAObject& client);
