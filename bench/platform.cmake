# Filled in by the platform facilities.
