#pragma once

// Once per rendered frame: decides whether the render loop goes on and runs
// the frame callback. False ends the render loop (window gone or closed,
// or the quit flag set).
bool GameTick(float seconds);

// The application's frame update (the installed frame callback): music
// controls, sounds, control bindings, menus, then the game world or the
// scene under a menu.
void GameFrameUpdate(float seconds);

// The global key handler (the installed key callback): Alt+Return ignored,
// the menus first, F1 to F3 switch the PDA pages in a game, the rest goes to
// the game world.
void OnGlobalKey(int keyCode);

// Where the global key handler sends keys. The defaults are the menu
// manager, its interface sounds, the HUD's PDA and the game world; tests
// put recorders in their place (null restores the defaults).
struct S_KeyRoutes {
    bool (*offerToMenus)(int keyCode);
    void (*playMenuSound)(int index);
    void (*setPdaPage)(int page);
    void (*gameKey)(int keyCode);
};
void SetKeyRoutes(const S_KeyRoutes* routes);
