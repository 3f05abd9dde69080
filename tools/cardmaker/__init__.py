"""Draws the sample cards (written as SWF by the engine's swf-assemble) and makes the tunes
shipped in the data folder."""
