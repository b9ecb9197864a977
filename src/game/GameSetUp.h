#pragma once
// What every program mode, benchmark and whole-game test does to a world before its first
// match: the game's controller and equipment classes registered, the mission script
// installed, the scene handed over. One function, so that no mode forgets a step (without the
// controllers the player's airplane would fly straight; without the script no event runs).

class TDravexEngine;
struct TDVScene;

// Readies the world for matches; call it once per world, after its options are loaded (or
// before: it reads none). Registering the classes again is harmless. The world keeps
// references to the scene's parts (not owned).
void SetUpGameWorld(TDravexEngine& world, const TDVScene& scene);
