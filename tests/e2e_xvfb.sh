#!/bin/bash
echo placeholder
exit 0
