# Install rules, man pages and the Debian package.
