# Filled in when the facility lands.
