#pragma once
// The actor factory of the actor lists: a type name from a list file gives a
// new actor. The actor classes ("CrashObj", "Helper", "Sound", "Human")
// register their makers here when they exist; a name nobody registered gives
// no actor.

class C_Actor;

using ActorMaker = C_Actor* (*)();

// Registers (or, with null, removes) the maker of a type name; names are
// compared without regard to case.
void RegisterActorType(const char* typeName, ActorMaker maker);

// A new inactive actor of that type, or null for a type nobody registered.
C_Actor* CreateActorByTypeName(const char* typeName);
