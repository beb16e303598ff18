namespace zilvar {}
