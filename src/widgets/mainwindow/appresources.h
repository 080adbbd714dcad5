#pragma once

// Registers the logo and icon resources. The gui library is static, so its resources are only
// linked in when someone asks for them; safe to call more than once.
void InitAppResources();
