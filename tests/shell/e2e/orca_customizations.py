# Orca loads this file from its data folder (orca-customizations.py) at start, for orca_session.sh.
# What it would speak is all the tests want from it: the debug log's SPEECH OUTPUT lines.
import sys

from orca import debug
from orca import settings

# No speech server: with no sound device the speech-dispatcher one blocks on the second utterance.
# Without a server Orca still logs every utterance.
settings.speechServerFactory = None
settings.speechFactoryModules = []
settings.enableBraille = False
settings.enableSound = False

# The log is read while Orca runs: a line as soon as it is written, not a block at a time.
if debug.debugFile is not None:
    debug.debugFile.reconfigure(line_buffering=True)

# Orca refuses to start beside any other Orca of the same user; each test's Orca has a bus, a
# display and a home of its own, so two test runs at once do not meet.
main = sys.modules.get("__main__")
if main is not None and hasattr(main, "otherOrcas"):
    main.otherOrcas = lambda: []
