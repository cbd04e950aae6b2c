// Alt-P: the song played from the buffer, lines 1 to 750, by the TONE and WAIT rules of the players,
// writing nothing. A key noticed after a sound or a pause stops it and stays for the edit loop.
#pragma once

void PlayBuffer();
