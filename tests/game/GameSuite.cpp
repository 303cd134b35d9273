// The game's scripts: the saved record and its file, the helpers, the masters, start-up and the
// room. Each behaviour's cases live in a file of their own beside this one.
