;;; package_vc_test.el --- the Emacs package installed from a checkout  -*- lexical-binding: t -*-

;; As a writer installs it in Emacs 29 and later: package-vc-install-from-checkout, with the
;; package's :lisp-dir; then `fnrenum-buffer' and `fnrenum-eglot-setup' are there, and the
;; program is the one the checkout built.
;; Run as: FNRENUM_ROOT=a-git-checkout emacs --batch -Q -l package_vc_test.el

;;; Code:

(require 'package)
(require 'package-vc)
(setq package-user-dir (make-temp-file "fnrenum-elpa" t))
(package-initialize)
(add-to-list 'package-vc-selected-packages '(fnrenum :lisp-dir "editors/emacs"))
(package-vc-install-from-checkout (getenv "FNRENUM_ROOT") "fnrenum")
(require 'fnrenum)
(require 'fnrenum-eglot)
(let ((problems
       (delq nil (list (unless (fboundp 'fnrenum-buffer) "no fnrenum-buffer")
                       (unless (fboundp 'fnrenum-eglot-setup) "no fnrenum-eglot-setup")
                       (unless (file-executable-p fnrenum-command)
                         (format "fnrenum-command is %s" fnrenum-command))))))
  (delete-directory package-user-dir t)
  (when problems (message "%s" (mapconcat #'identity problems "; ")))
  (kill-emacs (if problems 1 0)))

;;; package_vc_test.el ends here
