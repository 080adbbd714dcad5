// Keeps the gui library non-empty while the window code grows around it.
namespace outbridge_gui { void linkAnchor() {} }
