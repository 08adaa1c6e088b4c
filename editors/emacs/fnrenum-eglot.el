;;; fnrenum-eglot.el --- fnrenum-lsp in eglot, the cursor on each new note  -*- lexical-binding: t -*-

;; Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.
;; Version: 1.4.0
;; Package-Requires: ((emacs "27.1") (eglot "1.9"))

;;; Commentary:

;; (require 'fnrenum-eglot) then (fnrenum-eglot-setup) registers fnrenum-lsp with eglot for
;; text-mode, after the entries a writer has, so that theirs win; (fnrenum-eglot-setup
;; '(markdown-mode gfm-mode)) for Markdown too, ahead of eglot's own entry for it.  After "Insert a footnote
;; here" or "Add a definition" the server asks the editor to show the new note; eglot 1.9
;; neither declares nor handles window/showDocument, and the server's class here does both.

;;; Code:

(require 'cl-lib)
(require 'eglot)
(require 'fnrenum)

(defclass fnrenum-eglot-server (eglot-lsp-server) ()
  :documentation "fnrenum-lsp, which asks to show the new note after an action adds one.")

(cl-defmethod eglot-client-capabilities :around ((_server fnrenum-eglot-server))
  "Declare window/showDocument, which eglot 1.9 does not."
  (let* ((caps (cl-call-next-method))
         (window (append (plist-get caps :window) '(:showDocument (:support t)))))
    (plist-put caps :window window)))

(cl-defmethod eglot-handle-request
  ((_server fnrenum-eglot-server) (_method (eql window/showDocument))
   &key uri selection &allow-other-keys)
  "Visit URI, with point at the start of SELECTION."
  (find-file (eglot--uri-to-path uri))
  (when selection
    (goto-char (eglot--lsp-position-to-point (plist-get selection :start))))
  (list :success t))

(cl-defmethod eglot-execute-command :before ((_server fnrenum-eglot-server) _command _arguments)
  "Send the edit just made first: the server shows a new note only in the text that holds it."
  (eglot--signal-textDocument/didChange))

;;;###autoload
(defun fnrenum-eglot-setup (&optional modes)
  "Register fnrenum-lsp with eglot for `text-mode', after the entries already there.
With MODES, a list such as (markdown-mode gfm-mode), register it for those modes too, ahead of
the entries there: eglot has its own for Markdown, which would win over `text-mode''s."
  (let ((program (fnrenum-program "fnrenum-lsp")))
    (add-to-list 'eglot-server-programs `(text-mode fnrenum-eglot-server ,program) t)
    (when modes
      (add-to-list 'eglot-server-programs `(,modes fnrenum-eglot-server ,program)))))

(provide 'fnrenum-eglot)

;;; fnrenum-eglot.el ends here
