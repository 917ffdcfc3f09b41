# Install rules for the documentation and the Debian package.
