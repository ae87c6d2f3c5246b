# Deployment settings and site-wide build options live here.
