// Velira's page module.
