#pragma once

// Registration record of an entity class (class name, kind, record size).
struct S_EntityClassInfo;

// With a registration: appends it to the registration list (the static
// registrations do this before program entry). With null (once, at start-up):
// publishes the registration list as the list of known entity classes.
// No ".bin" table is read here.
void LoadEntityTables(S_EntityClassInfo* registration);
