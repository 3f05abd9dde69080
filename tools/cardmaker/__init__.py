"""Makes the sample cards (SWF movies) and tunes shipped in the data folder."""
